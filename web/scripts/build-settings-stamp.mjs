// Prints the build settings compiled into the pages, one "NAME=value" line each (the value as a
// JSON string), from the list in build-settings.json that next.config.ts reads too. The export's
// stamp records these lines, so changing any one of the settings exports the pages again.
import { readFileSync } from "node:fs";

const names = JSON.parse(readFileSync(new URL("../build-settings.json", import.meta.url), "utf8"));
process.stdout.write(names.map((name) => `${name}=${JSON.stringify(process.env[name] ?? "")}`).join("\n"));
