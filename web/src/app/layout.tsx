import type { Metadata } from "next";
import type { ReactNode } from "react";
import "@/core/theme/globals.css";

export const metadata: Metadata = {
  title: "Ombrelute",
};

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <html lang="ko" suppressHydrationWarning>
      <body>{children}</body>
    </html>
  );
}
