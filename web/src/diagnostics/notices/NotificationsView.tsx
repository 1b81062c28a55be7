"use client";

import { ChevronLeft, X } from "lucide-react";
import { Fragment, useEffect, useMemo, useState, type MouseEvent } from "react";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useAnalytics } from "@/diagnostics/analytics/useAnalytics";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { NotificationContent, VoteOptionLabel } from "./NotificationText";
import {
  FALLBACK_RAW_NOTIFICATIONS,
  fetchNotificationsFromRemote,
  getNotificationsRemoteUrl,
  isVoteOptionObject,
  resolveNotificationsForLocale,
  safeNoticeLink,
  type RawNotification,
  type ResolvedNotification,
} from "./notificationsFeed";

const FALLBACK_BANNER = "원격 알림을 불러오지 못해 폴백을 표시 중입니다.";

/** Opens a notice's address only when it is still an http or https address; failures are silent. */
export function openNoticeLink(link: string | undefined): void {
  const safe = safeNoticeLink(link);
  if (safe) void openExternalUrl(safe);
}

function errorText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return `Error: ${String(error)}`;
}

type ViewState = { items: readonly RawNotification[]; loading: boolean; error: string | null };

function useNotificationsFeed(newestId: string | null, markAsViewed: () => void): ViewState {
  const [state, setState] = useState<ViewState>(() => {
    const remote = getNotificationsRemoteUrl() !== null;
    return { items: remote ? [] : FALLBACK_RAW_NOTIFICATIONS, loading: remote, error: null };
  });

  useEffect(() => {
    markAsViewed();
  }, [markAsViewed]);

  useEffect(() => {
    const url = getNotificationsRemoteUrl();
    if (!url) {
      setState({ items: FALLBACK_RAW_NOTIFICATIONS, loading: false, error: null });
      return;
    }
    let current = true;
    setState((previous) => ({ ...previous, loading: true, error: null }));
    fetchNotificationsFromRemote(url)
      .then((items) => {
        if (!current) return;
        setState({ items, loading: false, error: null });
        markAsViewed();
      })
      .catch((error: unknown) => {
        if (!current) return;
        console.warn("[NotificationsView] remote fetch failed, falling back", error);
        setState({ items: FALLBACK_RAW_NOTIFICATIONS, loading: false, error: errorText(error) });
      });
    return () => {
      current = false;
    };
    // The feed is read again when the page's unread state learns a newer notice.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [newestId]);

  return state;
}

function NoticeItem({
  item,
  voted,
  onVote,
}: {
  item: ResolvedNotification;
  voted: boolean;
  onVote: (item: ResolvedNotification, label: string, link: string | undefined) => void;
}) {
  const { t } = useTranslation();
  const { trackClickLink } = useAnalytics();

  const openLink = (event: MouseEvent<HTMLAnchorElement>, link: string) => {
    event.preventDefault();
    event.stopPropagation();
    trackClickLink(link, item.id);
    openNoticeLink(link);
  };

  return (
    <li className="px-4 py-3" data-notification-id={item.id}>
      <div className="flex items-baseline gap-2">
        <h2 className="flex-1 text-sm font-bold">{item.title}</h2>
        <span className="shrink-0 text-right text-xs text-neutral-500 dark:text-neutral-400">{item.date}</span>
      </div>
      <p className="notification-body-text mt-1 text-sm">
        <NotificationContent content={item.content} />
      </p>
      {item.type === "notice" ? (
        <a
          href={item.link}
          rel="noopener noreferrer"
          className="mt-2 inline-block text-sm text-blue-600 underline dark:text-blue-400"
          onClick={(event) => openLink(event, item.link)}
        >
          {t.notificationOpenLink}
        </a>
      ) : voted ? (
        <div className="mt-2 text-sm">
          <p className="font-semibold text-blue-600 dark:text-blue-400">{t.voteSubmitted}</p>
          <p>{t.voteThanks}</p>
        </div>
      ) : (
        <div className="mt-2 flex flex-col gap-1.5">
          {item.options.map((option, index) => {
            const label = isVoteOptionObject(option) ? option.label : option;
            const link = isVoteOptionObject(option) ? option.link : undefined;
            return (
              <button
                key={isVoteOptionObject(option) ? option.id : `${index}:${option}`}
                type="button"
                className="w-full rounded-md border border-neutral-300 px-3 py-1.5 text-left text-sm hover:bg-neutral-100 dark:border-neutral-600 dark:hover:bg-neutral-800"
                onClick={() => onVote(item, label, link)}
              >
                <VoteOptionLabel label={label} />
              </button>
            );
          })}
        </div>
      )}
    </li>
  );
}

/** The "What's new" view: the feed's notices and polls in the user's language. */
export function NotificationsView({ onBack, onHideWindow }: { onBack: () => void; onHideWindow: () => void }) {
  const { t, locale } = useTranslation();
  const { markAsViewed, newestId } = useNotificationsUnread();
  const { trackViewNotification, trackPollClick } = useAnalytics();
  const { items, loading, error } = useNotificationsFeed(newestId, markAsViewed);
  const [voted, setVoted] = useState<ReadonlySet<string>>(() => new Set());
  const shown = useMemo(() => resolveNotificationsForLocale(items, locale), [items, locale]);

  useEffect(() => {
    if (loading) return;
    for (const item of shown) trackViewNotification(item.id);
  }, [loading, shown, trackViewNotification]);

  const vote = (item: ResolvedNotification, label: string, link: string | undefined) => {
    trackPollClick(label);
    setVoted((previous) => new Set(previous).add(item.id));
    openNoticeLink(link);
  };

  return (
    <section data-notifications-view="" className="flex h-full flex-col">
      <header className="flex items-center gap-2 border-b border-neutral-200 px-2 py-2 dark:border-neutral-700">
        <button type="button" aria-label={t.goBack} onClick={onBack} className="rounded p-1 hover:bg-neutral-100 dark:hover:bg-neutral-800">
          <ChevronLeft size={18} aria-hidden />
        </button>
        <h1 className="flex-1 text-center text-sm font-semibold">{t.whatsNew}</h1>
        <button type="button" aria-label={t.close} onClick={onHideWindow} className="rounded p-1 hover:bg-neutral-100 dark:hover:bg-neutral-800">
          <X size={18} aria-hidden />
        </button>
      </header>
      <div className="flex-1 overflow-y-auto">
        {loading ? (
          <p role="status" aria-live="polite" className="py-8 text-center text-sm text-neutral-500">
            {t.notificationsLoading}
          </p>
        ) : (
          <>
            {error !== null ? (
              <div role="alert" className="m-3 rounded-md border border-amber-300 bg-amber-50 p-2 text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100">
                <p className="text-sm font-bold">{FALLBACK_BANNER}</p>
                <p className="mt-1 font-mono text-xs">{error}</p>
              </div>
            ) : null}
            <ul className="divide-y divide-neutral-200 dark:divide-neutral-700">
              {shown.map((item) => (
                <Fragment key={item.id}>
                  <NoticeItem item={item} voted={voted.has(item.id)} onVote={vote} />
                </Fragment>
              ))}
            </ul>
          </>
        )}
      </div>
    </section>
  );
}
