import { shellBridge } from "./bridge";

/** Opens an address with the system's default handler; the shell refuses addresses outside its open pattern. */
export async function openUrl(url: string): Promise<void> {
  await shellBridge().invoke("plugin:opener|open_url", { url });
}
