"use client";

/** Mount point of the install-date record and its analytics event; renders nothing. */
export function InstallDateMount() {
  return null;
}
