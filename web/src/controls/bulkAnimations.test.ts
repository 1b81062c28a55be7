// The exits of bulk moves and deletes: a moved item fades and slides 20 px over 0.16 s, a deleted
// one fades and shrinks to 0.94 over 0.15 s, both easing out; an item that stays is drawn as it is.

import { describe, expect, it } from "vitest";
import {
  BULK_DELETE_EXIT_TRANSITION,
  BULK_MOVE_EXIT_TRANSITION,
  bulkDeleteExitAnimate,
  bulkMoveExitAnimate,
} from "./bulkAnimations";

describe("bulk exits", () => {
  it.each([
    ["moving", bulkMoveExitAnimate(true), { opacity: 0, x: 20, scale: 1 }],
    ["not moving", bulkMoveExitAnimate(false), { opacity: 1, x: 0, scale: 1 }],
    ["deleting", bulkDeleteExitAnimate(true), { opacity: 0, scale: 0.94 }],
    ["not deleting", bulkDeleteExitAnimate(false), { opacity: 1, scale: 1 }],
  ])("an item %s animates to its target", (_state, target, expected) => {
    expect(target).toEqual(expected);
  });

  it("moves over 0.16 s and deletes over 0.15 s, easing out", () => {
    expect(BULK_MOVE_EXIT_TRANSITION).toEqual({ duration: 0.16, ease: "easeOut" });
    expect(BULK_DELETE_EXIT_TRANSITION).toEqual({ duration: 0.15, ease: "easeOut" });
  });
});
