/**
 * A value as one field of a diagnostic line: "-" when missing or empty, else the text with every
 * run of white space replaced by "_", cut to `length` characters.
 */
export function logToken(value: string | null | undefined, length = 60): string {
  if (!value) return "-";
  return value.replace(/\s+/g, "_").slice(0, length);
}

/** The message of a failure as a log token. */
export function errorToken(error: unknown, length = 60): string {
  if (typeof error === "string") return logToken(error, length);
  if (error instanceof Error) return logToken(error.message, length);
  return logToken(String(error), length);
}
