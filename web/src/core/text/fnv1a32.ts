// A short, stable fingerprint of a text: not for security, only to tell two texts apart cheaply.

/** 32-bit FNV-1a over UTF-16 code units, unsigned. */
export function fnv1a32(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

/** `fnv1a32` as 8 lower-case hex digits. */
export function fnv1a32Hex(text: string): string {
  return fnv1a32(text).toString(16).padStart(8, "0");
}

/** A text's length in base 36 and its `fnv1a32Hex`: two different texts almost never share it. */
export function textPrint(text: string): string {
  return `${text.length.toString(36)}-${fnv1a32Hex(text)}`;
}
