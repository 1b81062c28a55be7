import { loadOpener } from "@/shell/modules";
import { isNativeHost } from "./isNativeHost";

function openInBrowser(url: string): void {
  try {
    window.open(url, "_blank", "noopener,noreferrer");
  } catch {
    // A blocked or failing window-open leaves nothing else to try.
  }
}

/**
 * Opens an address outside the application: with the system's default handler inside the shell,
 * in a new browsing context otherwise. The shell refuses addresses outside its open pattern; those
 * take the browser path too. Never rejects.
 */
export async function openExternalUrl(raw: string | null | undefined): Promise<void> {
  const url = (raw ?? "").trim();
  if (!url) return;
  if (!isNativeHost()) {
    openInBrowser(url);
    return;
  }
  try {
    const { openUrl } = await loadOpener();
    await openUrl(url);
  } catch {
    openInBrowser(url);
  }
}
