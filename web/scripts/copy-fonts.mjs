// Copies the interface fonts and their licence out of the installed npm packages into
// public/fonts, so that the export carries them and nothing is fetched at build time.
import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const modules = join(web, "node_modules");
const target = join(web, "public", "fonts");

const files = [
  ["pretendard/dist/web/variable/woff2/PretendardVariable.woff2", "PretendardVariable.woff2"],
  ["@fontsource-variable/inter/files/inter-latin-wght-normal.woff2", "inter-latin-wght-normal.woff2"],
  ["@fontsource-variable/inter/files/inter-latin-ext-wght-normal.woff2", "inter-latin-ext-wght-normal.woff2"],
  ["pretendard/dist/LICENSE.txt", "OFL.txt"],
];

mkdirSync(target, { recursive: true });
for (const [from, to] of files) {
  copyFileSync(join(modules, from), join(target, to));
}
