// Completes the static export: the not-found document is served under both of its names, "/404"
// and "/_not-found", and the framework writes only the first.
import { copyFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "out");
copyFileSync(join(out, "404.html"), join(out, "_not-found.html"));
