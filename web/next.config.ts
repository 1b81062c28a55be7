import type { NextConfig } from "next";
import buildSettings from "./build-settings.json";

// The program serves the exported files itself from its packaged front end, so the build is a
// plain static export with no server features and no image optimiser.
const nextConfig: NextConfig = {
  output: "export",
  distDir: ".next",
  images: { unoptimized: true },
  trailingSlash: false,
  reactStrictMode: true,
  // Build settings compiled into the pages, empty unless the build sets them: the analytics
  // destination (then no usage event leaves the machine) and the notices feed address (then the
  // built-in notices are shown). The native build reads the same addresses for the page policy.
  // The list is shared with the export script, which exports again when any of them changes.
  env: Object.fromEntries(buildSettings.map((name) => [name, process.env[name] ?? ""])),
};

export default nextConfig;
