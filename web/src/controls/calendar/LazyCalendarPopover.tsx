"use client";

import { useState } from "react";
import { loadable } from "@/core/loadable";
import type { CalendarPopoverProps } from "./CalendarPopover";

const calendar = loadable<CalendarPopoverProps>(() => import("./CalendarPopover").then((module) => module.default));

/** Starts loading the month calendar ahead of its first opening (a hover on its anchor). */
export const preloadCalendarPopover = calendar.preload;

/**
 * The month calendar, loaded outside the first bundle: nothing is mounted until it is first
 * opened, so the panel's first frame neither waits for its code nor for the date library's
 * locales it names the months with. Once opened it stays mounted, as the calendar itself was.
 */
export default function LazyCalendarPopover(props: CalendarPopoverProps) {
  const [wanted, setWanted] = useState(props.open);
  if (props.open && !wanted) setWanted(true);
  return wanted ? <calendar.Component {...props} /> : null;
}
