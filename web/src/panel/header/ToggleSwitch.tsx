"use client";

import type { MouseEvent } from "react";

/** Track, knob and knob travel in pixels: the small one of the header menu, the larger one of settings. */
export const SWITCH_SIZES = {
  menu: { width: 32, height: 18, knob: 10, travel: 14 },
  settings: { width: 40, height: 20, knob: 12, travel: 20 },
} as const;

type ToggleSwitchProps = {
  checked: boolean;
  onToggle: () => void;
  size: keyof typeof SWITCH_SIZES;
  label?: string;
};

/**
 * An on/off switch: blue track when on, zinc when off, a white knob that slides over 200 ms. Its
 * click does not reach a clickable row around it, so the row and the switch flip the value once.
 */
export function ToggleSwitch({ checked, onToggle, size, label }: ToggleSwitchProps) {
  const { width, height, knob, travel } = SWITCH_SIZES[size];
  // The knob sits as far from either end when off as when on.
  const side = (width - knob - travel) / 2;
  const onClick = (event: MouseEvent) => {
    event.stopPropagation();
    onToggle();
  };
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={onClick}
      className={`relative shrink-0 rounded-full transition-colors duration-200 ${
        checked ? "bg-[#1D4ED8]" : "bg-zinc-200 dark:bg-zinc-600"
      }`}
      style={{ width, height }}
    >
      <span
        aria-hidden
        className="absolute rounded-full bg-white shadow-sm transition-transform duration-200"
        style={{
          width: knob,
          height: knob,
          top: (height - knob) / 2,
          left: side,
          transform: checked ? `translateX(${travel}px)` : "translateX(0)",
        }}
      />
    </button>
  );
}
