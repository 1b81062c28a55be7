// Values the two dictionaries share word for word.

export type ExportCounts = { todos: number; widgets: number; trays: number; files: number };
export type ImportCounts = { todos: number; widgets: number; trays: number };

export const COPYRIGHT_LINE = "© 2026 Ombrelute. All rights reserved.";
export const TERMS_OF_SERVICE_URL = "https://ombrelute.app/terms";
export const PRIVACY_POLICY_URL = "https://ombrelute.app/privacy";
