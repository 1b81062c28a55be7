// Whether this page has begun to go (a reload, a navigation, its window closing). Its requests
// still in flight are cut off then, so work that fails from that moment on is not the page's to
// settle: the shell hands it to the next page load.

let leaving = false;

if (typeof window !== "undefined") {
  const mark = () => {
    leaving = true;
  };
  // beforeunload comes before the navigation cuts the page's requests off; pagehide covers a page
  // that goes without it.
  window.addEventListener("beforeunload", mark);
  window.addEventListener("pagehide", mark);
}

export const isPageLeaving = (): boolean => leaving;
