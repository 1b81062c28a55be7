/** Where the window's toast appears: the bottom left of the positioned container holding it. */
export default function AppToastAnchor() {
  return <div id="app-toast-root" className="pointer-events-none absolute bottom-4 left-4 z-[10006]" aria-hidden="true" />;
}

export { AppToastAnchor };
