import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { FlatCompat } from "@eslint/eslintrc";

const compat = new FlatCompat({ baseDirectory: dirname(fileURLToPath(import.meta.url)) });

// The folders of src/, lowest first (src/README.md says what each holds). A folder imports only
// itself and the folders before it, so an import that points up fails the lint. Folders listed
// together share a floor and import none of each other.
const FLOORS = [
  "shell",
  "core",
  "data",
  "diagnostics",
  "controls",
  ["todos", "memos"],
  "trays",
  "backup",
  "startup",
  "panel",
  "board",
  "automation",
  "app",
];

// Relative paths that leave a folder for `folder`, from any depth below src/<floor>/.
const relativeEscapes = (folder) =>
  ["..", "../..", "../../..", "../../../.."].flatMap((up) => [`${up}/${folder}`, `${up}/${folder}/**`]);

const forbidden = (folder, message) => ({
  group: [`@/${folder}`, `@/${folder}/**`, ...relativeEscapes(folder)],
  message,
});

const floorRules = FLOORS.flatMap((level, index) => {
  const above = FLOORS.slice(index + 1).flat();
  const shared = [level].flat();
  return shared.map((floor) => ({
    files: [`src/${floor}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            ...shared
              .filter((other) => other !== floor)
              .map((other) => forbidden(other, `src/${floor} shares its floor with src/${other} and may not import it (see src/README.md).`)),
            ...above.map((upper) => forbidden(upper, `src/${floor} sits below src/${upper} and may not import it (see src/README.md).`)),
          ],
        },
      ],
    },
  }));
}).filter((config) => config.rules["no-restricted-imports"][1].patterns.length > 0);

const eslintConfig = [
  { ignores: ["node_modules/**", ".next/**", "out/**", "public/**", "next-env.d.ts"] },
  ...compat.extends("next/core-web-vitals", "next/typescript"),
  // ignoreExternal: the packages hold no import of ours, and walking them costs most of the time.
  { files: ["src/**/*.{ts,tsx}"], rules: { "import/no-cycle": ["error", { ignoreExternal: true }] } },
  ...floorRules,
];

export default eslintConfig;
