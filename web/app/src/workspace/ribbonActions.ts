import type { IconName } from "@corvane/ui";

/** A ribbon button: what it says, shows and runs, and the module it needs. */
export interface RibbonAction {
  readonly id: string;
  readonly label: string;
  readonly icon: IconName;
  readonly command: string;
  readonly module?: string;
}

/** The ribbon's buttons in order. */
export const RIBBON_ACTIONS: readonly RibbonAction[] = [
  { id: "new-note", label: "New note", icon: "file-plus", command: "app:new-note" },
  { id: "quick-switcher", label: "Open quick switcher", icon: "search", command: "app:open-quick-switcher" },
  { id: "graph", label: "Open graph view", icon: "graph", command: "graph:open", module: "graph" },
  { id: "canvas", label: "Create new canvas", icon: "canvas", command: "canvas:new-canvas", module: "canvas" },
  { id: "templates", label: "Open template gallery", icon: "template", command: "database:open-template-gallery" },
  { id: "new-database", label: "New database", icon: "database", command: "database:new" },
  { id: "daily", label: "Open today's daily note", icon: "book", command: "daily-notes:open-today", module: "daily-notes" },
  { id: "today", label: "Open Today page", icon: "sun", command: "planner:open-today" },
  { id: "calendar", label: "Open calendar", icon: "calendar", command: "planner:open-calendar" },
  { id: "inbox", label: "Open inbox", icon: "checkbox", command: "tasks:open-inbox" },
  { id: "upcoming", label: "Open upcoming tasks", icon: "clock", command: "tasks:open-upcoming" },
  { id: "habits", label: "Open habits", icon: "check-circle", command: "habits:open" },
  { id: "palette", label: "Open command palette", icon: "command", command: "app:open-command-palette" },
];
