// Test helpers for drops from other programs.

/** A data transfer of the given types, as another program's drag delivers it. */
export function textTransfer(data: Record<string, string>) {
  return { types: Object.keys(data), getData: (type: string) => data[type] ?? "", dropEffect: "none" };
}
