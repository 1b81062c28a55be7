import type { Metadata } from "next";
import type { ReactNode } from "react";
import { StartupDataGate } from "@/startup/StartupDataGate";
import { AnalyticsMount } from "@/diagnostics/AnalyticsMount";
import { InstallDateMount } from "@/diagnostics/InstallDateMount";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { TrayMenuAnalyticsBridge } from "@/diagnostics/TrayMenuAnalyticsBridge";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { MotionFeatures } from "@/core/motion/MotionFeatures";
import { ThemeWrapper } from "@/core/theme/ThemeWrapper";
import { AppToastsView } from "@/core/toasts/AppToastsView";
import { AppShell } from "./AppShell";
import { QuitFlushBridge } from "@/panel/quitApplication";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import "@/core/theme/globals.css";

export const metadata: Metadata = {
  title: "Ombrelute",
  description: "Todos, memos and trays in a panel at the edge of the screen.",
};

/**
 * The one layout of every document, in both windows. The order of the chain is what matters:
 * each component stands inside the providers it reads, and the start-up data gate stands outside
 * everything that reads stored data or shows the panel.
 */
export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    // The theme start-up script and the language provider change the root element before and
    // after hydration, so its markup differs from the live render by design.
    <html lang="en" className="h-full" suppressHydrationWarning>
      <head>
        <link
          rel="preload"
          href="/fonts/PretendardVariable.woff2"
          as="font"
          type="font/woff2"
          crossOrigin="anonymous"
        />
      </head>
      <body className="h-full min-h-screen antialiased p-0 m-0 [background:transparent!important]">
        <MotionFeatures>
          <I18nProvider>
            <ThemeWrapper>
              <NotificationsUnreadProvider>
                <StartupDataGate>
                  <TraySyncProvider>
                    <AnalyticsMount />
                    <InstallDateMount />
                    <TrayMenuAnalyticsBridge />
                    <QuitFlushBridge />
                    <AppToastsView />
                    <AppShell>{children}</AppShell>
                  </TraySyncProvider>
                </StartupDataGate>
              </NotificationsUnreadProvider>
            </ThemeWrapper>
          </I18nProvider>
        </MotionFeatures>
      </body>
    </html>
  );
}
