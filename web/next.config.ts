import type { NextConfig } from "next";

// The program serves the exported files itself from its packaged front end, so the build is a
// plain static export with no server features and no image optimiser.
const nextConfig: NextConfig = {
  output: "export",
  distDir: ".next",
  images: { unoptimized: true },
  trailingSlash: false,
  reactStrictMode: true,
  // Build settings compiled into the pages; both empty unless the build sets them, and then no
  // usage event leaves the machine. The native build reads the same endpoint for the page policy.
  env: {
    OMBRELUTE_ANALYTICS_ENDPOINT: process.env.OMBRELUTE_ANALYTICS_ENDPOINT ?? "",
    OMBRELUTE_ANALYTICS_WEBSITE_ID: process.env.OMBRELUTE_ANALYTICS_WEBSITE_ID ?? "",
  },
};

export default nextConfig;
