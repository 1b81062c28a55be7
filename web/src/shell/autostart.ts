import { shellBridge } from "./bridge";

export async function enable(): Promise<void> {
  await shellBridge().invoke("plugin:autostart|enable", {});
}

export async function disable(): Promise<void> {
  await shellBridge().invoke("plugin:autostart|disable", {});
}

export function isEnabled(): Promise<boolean> {
  return shellBridge().invoke("plugin:autostart|is_enabled", {}) as Promise<boolean>;
}
