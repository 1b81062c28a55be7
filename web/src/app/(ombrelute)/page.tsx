/**
 * The main panel's routes have no content of their own: the app shell of the root layout draws
 * the panel, and shows its notices view while the path is "/notifications".
 */
export default function MainPanelPage() {
  return null;
}
