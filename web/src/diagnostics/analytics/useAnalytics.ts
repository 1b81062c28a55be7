import {
  trackAddNote,
  trackAddTask,
  trackClickCalendarDate,
  trackClickGoToToday,
  trackClickLink,
  trackHandleFixedOpen,
  trackHandleOpenByHover,
  trackPollClick,
  trackViewNotification,
} from "./analyticsEvents";

const componentTrackers = Object.freeze({
  trackAddTask,
  trackAddNote,
  trackHandleOpenByHover,
  trackHandleFixedOpen,
  trackViewNotification,
  trackPollClick,
  trackClickLink,
  trackClickCalendarDate,
  trackClickGoToToday,
});

export type ComponentTrackers = typeof componentTrackers;

/**
 * The track functions components use most, as one object that never changes identity, so it can
 * stand in effect and callback dependencies without re-running them.
 */
export function useAnalytics(): ComponentTrackers {
  return componentTrackers;
}
