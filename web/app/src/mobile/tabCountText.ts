/** Above this many tabs the tabs button shows "99+". */
export const TAB_BADGE_MAX = 99;

/** The tabs button's badge: the count, or "99+" above 99. */
export function tabBadgeText(count: number): string {
  return count > TAB_BADGE_MAX ? `${TAB_BADGE_MAX}+` : String(count);
}

/** "1 open tab", "2 open tabs". */
export function openTabsText(count: number): string {
  return `${count} open tab${count === 1 ? "" : "s"}`;
}

/** The tabs button's label: "120 open tabs. Show tabs". */
export function showTabsLabel(count: number): string {
  return `${openTabsText(count)}. Show tabs`;
}
