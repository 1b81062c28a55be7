/** The 4-pixel red dot at a button's upper right corner while notices are unread. */
export function UnreadDot() {
  return <span data-unread-dot="" aria-hidden className="absolute right-[7px] top-[7px] h-1 w-1 rounded-full bg-red-500" />;
}
