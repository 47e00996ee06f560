/** The ids of the core commands, by the names other parts of the app use for them. */
export const CORE_COMMAND_IDS = {
  newNote: "app:new-note",
  newFolder: "app:new-folder",
  newCanvas: "canvas:new-canvas",
  openDailyNote: "daily-notes:open-today",
  previousDailyNote: "daily-notes:open-previous",
  nextDailyNote: "daily-notes:open-next",
  insertTemplate: "templates:insert-template",
  openRandomNote: "random-note:open-random",
  searchVault: "global-search:open",
  openGraph: "graph:open",
  openLocalGraph: "graph:open-local",
  toggleLeftSidebar: "app:toggle-left-sidebar",
  toggleRightSidebar: "app:toggle-right-sidebar",
  toggleReadingMode: "markdown:toggle-reading-mode",
  switchVault: "app:switch-vault",
  openSettings: "app:open-settings",
  commandPalette: "app:open-command-palette",
  quickSwitcher: "app:open-quick-switcher",
  bookmarkCurrentFile: "bookmarks:bookmark-current-file",
  copyBackup: "app:create-backup-copy",
  deleteCurrentFile: "app:delete-current-file",
  renameCurrentFile: "app:rename-current-file",
  exportVaultZip: "app:export-vault-zip",
  openFileRecovery: "file-recovery:open",
  openTrash: "app:open-trash",
} as const;

/** A key of `CORE_COMMAND_IDS`. */
export type CoreCommandKey = keyof typeof CORE_COMMAND_IDS;
