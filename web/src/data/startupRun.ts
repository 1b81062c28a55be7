// The start-up work that the data gate waits for, once per document: in the main window inside
// the native host, the check of the data domains against their snapshot files, the migration of
// inline tray images and the drop-journal recovery, all within 10 s. None of these steps exists
// yet, so the run ends at once in every window.

/** Never rejects: every failure of a step is written as a diagnostic line and the gate opens. */
export async function runStartupDataChecks(): Promise<void> {}
