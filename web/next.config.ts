import type { NextConfig } from "next";

// The program serves the exported files itself from its packaged front end, so the build is a
// plain static export with no server features and no image optimiser.
const nextConfig: NextConfig = {
  output: "export",
  distDir: ".next",
  images: { unoptimized: true },
  trailingSlash: false,
  reactStrictMode: true,
};

export default nextConfig;
