// Stand-ins for the components of the root layout's chain: each renders a box labelled with its
// name around its children, so a test can read the chain's shape from the document.

import type { ReactNode } from "react";

export function box(name: string) {
  function ChainBox({ children }: { children?: ReactNode }) {
    return <div data-chain={name}>{children}</div>;
  }
  return { [name]: ChainBox };
}
