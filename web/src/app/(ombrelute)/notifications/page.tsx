import { NotificationsPage } from "@/diagnostics/notices/NotificationsPage";

/** The notices page: the main panel opened at its "What's new" view. */
export default function MainPanelNotificationsPage() {
  return <NotificationsPage />;
}
