"use client";

import type { ReactNode } from "react";
import { LazyMotion } from "motion/react";

const loadFeatures = () => import("./motionFeatures").then((module) => module.default);

/**
 * Gives every animated element below it (the slim `m` components) its animation features. They load
 * as their own chunk right after hydration, long before the panel mounts behind the data gate.
 */
export function MotionFeatures({ children }: { children: ReactNode }) {
  return (
    <LazyMotion features={loadFeatures} strict>
      {children}
    </LazyMotion>
  );
}
