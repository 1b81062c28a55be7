// The slim animated elements get their features from the one wrapper in the root layout; without
// them an element that leaves would never finish its exit and would stay on the page.

import { act, render, screen, waitFor } from "@testing-library/react";
import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { MotionFeatures } from "./MotionFeatures";

function Leaving({ shown }: { shown: boolean }) {
  return (
    <AnimatePresence>
      {shown ? (
        <m.div key="note" initial={{ opacity: 0 }} animate={{ opacity: 1 }} exit={{ opacity: 0 }} transition={{ duration: 0.01 }}>
          note
        </m.div>
      ) : null}
    </AnimatePresence>
  );
}

describe("MotionFeatures", () => {
  it("lets an element that leaves run its exit and go", async () => {
    const wrap = (children: ReactNode) => <MotionFeatures>{children}</MotionFeatures>;
    const view = render(wrap(<Leaving shown />));
    // The features arrive as their own chunk; the element animates in once they have.
    await waitFor(() => expect(screen.getByText("note")).toHaveStyle({ opacity: "1" }));
    await act(async () => view.rerender(wrap(<Leaving shown={false} />)));
    await waitFor(() => expect(screen.queryByText("note")).toBeNull());
  });

  it("refuses a fully loaded animated element inside it, which would bring all features back into the first script", async () => {
    const { motion } = await import("motion/react");
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(() => render(<MotionFeatures><motion.div /></MotionFeatures>)).toThrow();
    } finally {
      console.error = quiet;
    }
  });
});
