"use client";

import { useRouter } from "next/navigation";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { NotificationsView } from "./NotificationsView";

/** The notices view on its own page: back leads to the panel's main page, close hides the window. */
export function NotificationsPage() {
  const router = useRouter();
  const hideWindow = () => {
    if (isNativeHost()) void callCommand("hide_main_window").catch(() => undefined);
  };
  return (
    <div className="fixed inset-0 bg-white text-neutral-900 dark:bg-neutral-900 dark:text-neutral-100">
      <NotificationsView onBack={() => router.push("/")} onHideWindow={hideWindow} />
    </div>
  );
}
