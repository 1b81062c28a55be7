import { createElement, useEffect, useState, type ComponentType } from "react";

export type Loadable<P> = {
  /** Renders nothing until the code has arrived, then the component; never suspends its parent. */
  Component: ComponentType<P>;
  /** Starts loading (once); resolves when the component can be drawn at once. */
  preload: () => Promise<void>;
};

/**
 * A component whose code loads on its own, outside the first bundle. Unlike a lazy component it
 * never suspends the tree above it: until the code is there it draws nothing, and once loaded (or
 * preloaded) it draws in the same render as everything around it.
 */
export function loadable<P extends object>(load: () => Promise<ComponentType<P>>): Loadable<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const preload = () => {
    pending ??= load().then(
      (component) => {
        loaded = component;
      },
      () => {
        pending = null; // tried again at the next use
      },
    );
    return pending;
  };
  function LoadableComponent(props: P) {
    const [, setArrived] = useState(false);
    useEffect(() => {
      if (loaded) return;
      let live = true;
      void preload().then(() => {
        if (live && loaded) setArrived(true);
      });
      return () => {
        live = false;
      };
    }, []);
    return loaded ? createElement(loaded, props) : null;
  }
  return { Component: LoadableComponent, preload };
}
