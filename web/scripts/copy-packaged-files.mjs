// Copies the files the export carries but the front end does not own into public/: the interface
// fonts and their licence from the installed npm packages, and the board's app icon from the
// program's icon artwork. Nothing is fetched at build time.
import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const modules = join(web, "node_modules");
const icons = join(web, "..", "assets", "icons");
const publicFolder = join(web, "public");

const files = [
  [join(modules, "pretendard/dist/web/variable/woff2/PretendardVariable.woff2"), "fonts/PretendardVariable.woff2"],
  [join(modules, "@fontsource-variable/inter/files/inter-latin-wght-normal.woff2"), "fonts/inter-latin-wght-normal.woff2"],
  [join(modules, "@fontsource-variable/inter/files/inter-latin-ext-wght-normal.woff2"), "fonts/inter-latin-ext-wght-normal.woff2"],
  [join(modules, "pretendard/dist/LICENSE.txt"), "fonts/OFL.txt"],
  [join(icons, "32x32.png"), "app-icon.png"],
];

for (const [from, to] of files) {
  const target = join(publicFolder, to);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(from, target);
}
