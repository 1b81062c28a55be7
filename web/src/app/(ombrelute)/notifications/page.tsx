/**
 * The notices page: the main panel opened at its "What's new" view. The panel body shows that view
 * while the path is "/notifications"; the route has no content of its own.
 */
export default function MainPanelNotificationsPage() {
  return null;
}
