// A web image dropped without a file. The page loads nothing from other sites (its connect
// sources admit no arbitrary host), so only image bytes the drop itself carries, a "data:image/"
// address, are stored; an image at a web address is kept as a link to that address.

const NAME_MAX = 120;

/** The image bytes of a base64 or percent-encoded "data:image/…" address, or null. */
export function dataImageToBlob(src: string): Blob | null {
  const match = /^data:(image\/[a-z0-9.+-]+)((?:;[^,;]*)*?)(;base64)?,/i.exec(src);
  if (!match) return null;
  const body = src.slice(match[0].length);
  try {
    const bytes = match[3]
      ? Uint8Array.from(atob(body.replace(/\s+/g, "")), (char) => char.charCodeAt(0))
      : new TextEncoder().encode(decodeURIComponent(body));
    return bytes.length > 0 ? new Blob([bytes], { type: match[1].toLowerCase() }) : null;
  } catch {
    return null;
  }
}

/** The file name of a dropped image: its address's last path segment, or "image". */
export function imageNameFromAddress(src: string): string {
  const data = /^data:image\/([a-z0-9]+)/i.exec(src);
  if (data) return `image.${data[1].toLowerCase()}`;
  try {
    const segments = new URL(src).pathname.split("/").filter(Boolean);
    const last = decodeURIComponent(segments[segments.length - 1] ?? "").slice(0, NAME_MAX);
    return last || "image";
  } catch {
    return "image";
  }
}
