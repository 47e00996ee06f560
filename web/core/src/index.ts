// The workspace core: how vaults are found and opened on each platform, the
// page's shared stores, and the reading view's services that canvas, graph and
// the editor share.
export {
  DEMO_VAULT_NAME,
  androidHost,
  createBrowserVaultHost,
  createShellVaultHost,
  generateDemoVault,
  getVaultHost,
  isAndroidShell,
  moveAppToBack,
  mulberry32,
  onAndroidBack,
  welcomeNoteText,
  type BrowserVaultHostOptions,
  type CorvaneAndroid,
  type DemoVaultOptions,
  type OpenedVault,
  type RecentVaultRegistry,
  type VaultHost,
  type VaultHostOptions,
  type VaultRef,
} from "./vaultHost/index";
export {
  EMBED_MESSAGES,
  MAX_EMBED_DEPTH,
  attachReadingHandlers,
  decorateRenderedHtml,
  externalOpener,
  extractSection,
  mountNoteEmbed,
  openExternalWithNotice,
  openLinkTarget,
  prefixEmbedIds,
  resolveEmbeds,
  scrollToAnchor,
  setRenderedHtml,
  type LinkOpeningContext,
  type LinkTarget,
  type NoteEmbedOptions,
  type Notices,
  type OpenLinkOptions,
  type ReadingHandlers,
  type ReadingVault,
  type RenderContext,
  type ResolvedLinkInfo,
} from "./reading/index";
export { debounce, type Debounced } from "./debounce";
export { createObservableStore, type ObservableStore, type StoreListener } from "./stores/observableStore";
export type {
  ConfirmOptions,
  PickItem,
  PickOptions,
  PromptOptions,
  QueuedConfirm,
  QueuedDialog,
  QueuedPick,
  QueuedPrompt,
} from "./ui/dialogTypes";
export { createModalDialogs, modalDialogs, type ModalDialogs } from "./ui/modalDialogs";
export {
  RECENT_COMMANDS_MAX,
  createUiStore,
  initialUiState,
  uiPrefsOf,
  uiStore,
  type MobileDrawer,
  type RibbonPrefs,
  type UiActions,
  type UiPrefs,
  type UiState,
  type UiStore,
} from "./ui/uiStore";
export {
  KEYBOARD_VISIBLE_MIN_PX,
  MOBILE_LAYOUT_MAX_WIDTH,
  isMobileLayout,
  trackViewport,
  type TrackViewportOptions,
  type ViewportPlatform,
} from "./ui/trackViewport";
export {
  MODIFIER_ORDER,
  chordKey,
  formatHotkey,
  isValidKey,
  normalizeHotkey,
  normalizeKey,
  parseHotkey,
  parseHotkeyList,
  resolveModifiers,
  tryParseHotkey,
  type Hotkey,
  type Modifier,
  type ModifierState,
} from "./hotkeys/hotkey";
export {
  CORE_MODULE_IDS,
  DEFAULT_SETTINGS,
  GLOBAL_SETTINGS_KEYS,
  normalizeSettings,
  type AppearanceSettings,
  type DailyNotesSettings,
  type EditorSettings,
  type PluginsSettings,
  type Settings,
  type TemplatesSettings,
} from "./settings/settingsSchema";
export {
  createSettingsStore,
  mergeSettings,
  readGlobalSettings,
  splitSettings,
  type GlobalSettingsSource,
  type SettingsListener,
  type SettingsPatch,
  type SettingsStore,
  type SettingsStoreOptions,
} from "./settings/settingsStore";
export { cloneSettingsValue, deepEqual, isPlainObject, mergeSettingsPatch, shareStructure } from "./settings/settingsValues";
export {
  DEFAULT_ACCENT,
  applyAccent,
  applyAppearance,
  bindAppearance,
  resolveTheme,
  setPlatformAttributes,
  type ApplyAppearanceOptions,
  type ResolvedTheme,
} from "./appearance/appearance";
export {
  SURFACE_COLORS,
  contrastRatio,
  deriveAccentColors,
  ensureContrast,
  normalizeColor,
  parseColor,
  pickTextOnAccent,
  type AccentColors,
  type Rgba,
} from "./appearance/colors";
export {
  createAppPlatform,
  getAppPlatform,
  type AppPlatform,
  type AppPlatformParts,
  type ChosenZip,
  type ImportFolder,
  type WindowControls,
} from "./platform/appPlatform";
export { chooseFiles, type ChooseFilesOptions } from "./platform/fileChooser";
export { DOWNLOAD_FINISHED_EVENT, saveFile, type DownloadFinished } from "./platform/saveFile";
export {
  APP_SETTINGS_FILE,
  EXPLORER_FILE,
  WORKSPACES_FILE,
  WORKSPACE_FILE,
  corruptCopyPath,
  readVaultJson,
  writeVaultJson,
} from "./platform/vaultJson";
export { EDITOR_DIRTY_EVENT, EDITOR_HEADING_EVENT, sendEditorDirty, sendEditorHeading, type EditorDirtyDetail, type EditorHeadingDetail } from "./editorSignals";
export { holdsUnsavedText, registerUnsavedTextSource, type UnsavedTextSource } from "./unsavedDocuments";

// Databases kept in note frontmatter: definitions, typed values, queries, and row and schema changes.
export { isDatabaseNote, type DatabaseNoteCandidate } from "./databases/databaseNote";
export {
  PROPERTY_TYPES,
  PROPERTY_TYPE_LABELS,
  PROPERTY_TYPE_ICONS,
  VIEW_KINDS,
  VIEW_KIND_LABELS,
  VIEW_KIND_ICONS,
  NUMBER_FORMATS,
  OPTION_COLORS,
  COLOR_LABELS,
  isPropertyType,
  isViewKind,
  isOptionColor,
  isNumberFormat,
  type DatabasePropertyType,
  type DatabaseViewKind,
  type NumberFormat,
  type OptionColor,
} from "./databases/propertyTypes";
export {
  TITLE_KEY,
  TITLE_LABEL,
  FILTER_OPS,
  type SelectOption,
  type DatabaseProperty,
  type FilterOp,
  type FilterCondition,
  type FilterNode,
  type SortRule,
  type DatabaseViewDef,
  type DatabaseSource,
  type DatabaseDefinition,
  type DateRangeValue,
  type PropertyValue,
  type DatabaseNoteRecord,
} from "./databases/databaseModel";
export {
  PRIORITY_LEVELS,
  PRIORITY_ALIASES,
  isPriorityProperty,
  priorityLevelFor,
  priorityOptions,
  priorityColor,
  type PriorityLevel,
} from "./databases/priority";
export { normalizeDateValue, parseDateRange, localDateText } from "./databases/dateValues";
export { coercePropertyValue, toFrontmatterValue, normalizeRelationTarget, valueText } from "./databases/propertyValues";
export {
  DEFAULT_VIEW_NAME,
  parseDatabaseDefinition,
  defaultDatabaseDefinition,
  serializeDatabaseDefinition,
  findDatabaseView,
  normalizeFolderPath,
  type DefinitionNote,
  type ParsedDatabaseDefinition,
} from "./databases/databaseDefinition";
export {
  compareTypedValues,
  typedValueOf,
  typedValuesEqual,
  displayText,
  isEmptyFilterValue,
  compareNatural,
  type TypedValue,
} from "./databases/typedValues";
export { MAX_FILTER_DEPTH, readFilterNode, readSortRules } from "./databases/filterReading";
export { evaluateFilter, matchesFilter, resolveRelativeDate, createFilterContext, type FilterContext } from "./databases/filterEvaluation";
export { noteField } from "./databases/noteFields";
export { runNoteQuery, type NoteQuery, type NoteQueryResult } from "./databases/noteQuery";
export { databaseRows, rowValues, visibleColumns, type DatabaseRow } from "./databases/databaseRows";
export { groupBoardRows, type BoardGroup } from "./databases/boardGroups";
export { MAX_SPAN_DAYS, buildMonthGrid, dateSpan, type CalendarDay, type MonthGrid } from "./databases/monthGrid";
export { queryDatabase, runDatabaseQuery, updateDatabaseQuery, type DatabaseQueryResult, type DatabaseQueryOptions, type DatabaseQueryRun } from "./databases/databaseQuery";
export {
  WEEKDAY_SHORT,
  formatDateValue,
  formatDateRange,
  timeLabel,
  toDateString,
  addDaysToDateString,
  shiftDateKeepTime,
  shiftRange,
} from "./databases/dateDisplay";
export {
  propertyLabel,
  formatNumberValue,
  normalizeUrl,
  coverImagePath,
  initialsFor,
  colorForText,
  optionFor,
  isEmptyValue,
  orderedProperties,
  errorMessage,
} from "./databases/valueDisplay";
export { GRID_PAGE_ROWS, gridMove, type GridCell } from "./databases/gridMove";
export { DESCRIPTION_MAX, descriptionExcerpt } from "./databases/descriptionExcerpt";
export {
  TEMPLATE_CATEGORIES,
  noteWithFrontmatter,
  type TemplateBundle,
  type TemplateCategory,
  type TemplateFile,
} from "./databases/templateBundles";
export { DATABASE_TEMPLATES } from "./databases/templateCatalog";
export { escapeXml, templateCover } from "./databases/templateCovers";
export { createFromTemplate, type TemplateResult, type BundleVault } from "./databases/createFromTemplate";
export {
  FILTER_OPS_BY_TYPE,
  FILTER_OP_LABELS,
  uniqueViewName,
  newViewFor,
  propertyKeyFromName,
  propertyFromName,
  nextOptionColor,
  defaultCondition,
  simpleConditions,
  filterFromConditions,
} from "./databases/viewSettings";
export {
  RESERVED_ROW_KEYS,
  rowFileName,
  createDatabaseRow,
  updateDatabaseRow,
  moveRowToGroup,
  type DatabaseVault,
  type RowValuesInput,
} from "./databases/rowOperations";
export {
  saveDatabaseDefinition,
  createDatabase,
  validatePropertyKey,
  addDatabaseProperty,
  renameDatabaseProperty,
  removeDatabaseProperty,
  addPropertyOption,
  relationChoices,
  type NewDatabase,
} from "./databases/schemaOperations";
export {
  EMPTY_VIEW_TYPE,
  FILE_VIEW_TYPES,
  LAYOUT_LIMITS,
  MIN_SPLIT_SIZE,
  SIDEBAR_WIDTH,
  activeFileOf,
  activeLeafOf,
  canNavigateLeaf,
  defaultWorkspace,
  fileOfLeaf,
  findLeaf,
  leafShowingFile,
  leavesIn,
  newLayoutId,
  tabGroupsOf,
  viewTypeForPath,
  type FoundLeaf,
  type LayoutArea,
  type LayoutNode,
  type Leaf,
  type Side,
  type SidebarState,
  type SplitNode,
  type TabGroup,
  type ViewState,
  type WorkspaceState,
} from "./workspace/workspaceState";
export { insertBeside, normalizeNode, normalizeSplitSizes } from "./workspace/layoutTree";
export {
  activateLeaf,
  closeLeafInLayout,
  detachLeaf,
  moveLeaf,
  navigateLeaf,
  openFileInLayout,
  openInSidebar,
  openViewInLayout,
  patchLeafState,
  pushRecentFile,
  removePathFromLayout,
  renamePathInLayout,
  resizeSplit,
  setLeafPinned,
  setLeafView,
  setSidebar,
  splitLeaf,
  toggleSidebarInLayout,
  type MoveTarget,
  type OpenFileOptions,
  type OpenResult,
  type OpenViewOptions,
} from "./workspace/layoutOperations";
export { parseWorkspace, sanitizeViewState, serializeWorkspace, validateWorkspace } from "./workspace/workspaceReader";
export { createWorkspaceStore, type WorkspaceListener, type WorkspaceStore, type WorkspaceStoreOptions } from "./workspace/workspaceStore";
export {
  closeOtherTabs,
  closeTabsToRight,
  cycleTab,
  mainLeafCount,
  moveTab,
  moveTabBy,
  newTabInGroup,
  splitTab,
  togglePinLeaf,
} from "./workspace/tabOperations";
export { WORKSPACE_SAVE_DELAY_MS, createWorkspaceSaver, type WorkspaceSaver } from "./workspace/workspaceSaver";
export {
  LAYOUT_HISTORY_LIMIT,
  openLayoutStore,
  parseSavedLayout,
  parseSavedLayouts,
  type LayoutStore,
  type SavedLayout,
  type SavedLayouts,
} from "./workspace/layoutStore";
export {
  eventKey,
  findHotkeyConflicts,
  hotkeyConflictsFor,
  hotkeyFromEvent,
  hotkeyMatchesEvent,
  type HotkeyConflict,
  type KeyLike,
} from "./hotkeys/hotkeyEvents";
export {
  createHotkeyHandler,
  hasForeignModal,
  installHotkeyDispatcher,
  isEditableTarget,
  type HotkeyDispatcherOptions,
} from "./hotkeys/hotkeyDispatcher";
export {
  commandFailureText,
  createCommandRegistry,
  type Command,
  type CommandRegistry,
  type CommandRegistryOptions,
} from "./commands/commandRegistry";
export { registerWorkspaceCommands, type WorkspaceCommandContext } from "./commands/workspaceCommands";

// Static-site publishing: a vault or folder as a self-contained website.
export { publishSite, type PublishOptions, type PublishResult, type PublishedPage, type PublishVault } from "./publish/publishSite";
export { normalizeSiteAddress } from "./publish/siteAddress";
export { isSafeSvg } from "./publish/svgSafety";
export { SITE_SCRIPT } from "./publish/siteScript";
export { SITE_CSP, SITE_STYLES } from "./publish/siteStyles";
export { sitePageHtml, type SiteTheme, type SitePageInput } from "./publish/sitePages";
export { DialogHost, type DialogHostProps } from "./dialogs/DialogHost";
export { PromptDialog } from "./dialogs/PromptDialog";
export { ConfirmDialog } from "./dialogs/ConfirmDialog";
export { PickDialog } from "./dialogs/PickDialog";
export { pickRows, type PickRow } from "./dialogs/pickRows";
export { HighlightText, type HighlightTextProps } from "./panelKit/HighlightText";
export { snippetWindow, type SnippetWindow } from "./panelKit/snippetWindow";
export {
  Chevron,
  Chip,
  ConfirmBar,
  ErrorLine,
  PanelMessage,
  PanelToolbar,
  SectionHeader,
  Snippet,
  type ChevronProps,
  type ChipProps,
  type ConfirmBarProps,
  type ErrorLineProps,
  type PanelMessageProps,
  type PanelToolbarProps,
  type SectionHeaderProps,
  type SnippetProps,
} from "./panelKit/parts";
export { rowAt, rowTops, scrollRowIntoView, visibleRows } from "./panelKit/rowTops";
export { VirtualList, type VirtualListHandle, type VirtualListProps } from "./panelKit/VirtualList";
export { useTreeKeyboard, type TreeKeyboard, type TreeKeyboardOptions, type TreeRow } from "./panelKit/useTreeKeyboard";
export { openAt, openModifiers, type OpenEventLike, type PanelOpenContext, type PanelOpenOptions } from "./panelKit/openRules";
export { bindAndroidSystemBars } from "./appearance/androidSystemBars";
export {
  CUSTOM_CSS_ATTRIBUTE,
  DEFAULT_THEME_NAME,
  SNIPPETS_FOLDER,
  THEMES_FOLDER,
  bindCustomCss,
  listCssFiles,
  type CssVault,
} from "./appearance/customCss";
export { IMPORT_REMOVED, REMOTE_URL_REMOVED, stripRemoteCss } from "./appearance/stripRemoteCss";

// The session's context as views and commands see it, the view registry with the
// hooks views use, the core modules, and what open editors publish per tab.
export type { AppEventBus, AppEvents, NoticeKind, NoticeOptions, SessionContext, SessionNotices } from "./session/sessionContext";
export type { ViewComponent, ViewDefinition, ViewMenuItem, ViewPlacement, ViewProps, ViewStateRecord } from "./views/viewTypes";
export { createViewRegistry, viewRegistry, type ViewRegistry } from "./views/viewRegistry";
export { useVaultVersion } from "./views/useVaultVersion";
export { useActiveFile, type ActiveFileOptions } from "./views/useActiveFile";
export { useAsync, type AsyncState } from "./views/useAsync";
export { useRowHeight } from "./views/useRowHeight";
export { useSettingsValue } from "./views/useSettingsValue";
export { CORE_MODULES, type CoreModule } from "./modules/coreModules";
export { isModuleEnabled } from "./modules/isModuleEnabled";
// A note's emoji icon from its frontmatter, and storing it.
export { isSingleEmoji, noteIcon, noteIconKey } from "./planner/noteIcon";
export { setNoteIcon } from "./planner/setNoteIcon";
export {
  dayNumber,
  dayText,
  dayParts,
  daysInMonthOf,
  weekdayOf,
  weekOf,
  minuteNumber,
  minuteText,
  minuteToDate,
  dateToMinute,
  todayText,
  addDays,
  DAY_MINUTES,
} from "./planner/calendarDays";
export {
  parseHabitRepeat,
  habitRepeatToText,
  describeHabitRepeat,
  parseDayList,
  DAY_KEYS,
  DAY_LABELS,
  type HabitRecurrence,
} from "./planner/habitRepeat";
export {
  parseRepeat,
  repeatToText,
  describeRepeat,
  occursOn,
  expandOccurrences,
  nthOccurrence,
  readRepeat,
  parseDateList,
  DEFAULT_OCCURRENCE_LIMIT,
  MAX_WALK_DAYS,
  type RepeatRule,
  type NoteRepeat,
  type ExpandOptions,
} from "./planner/repeatRules";
export { readKey, findKey, isTaskDone, taskDue, taskSchedule } from "./planner/plannerKeys";
export { isMeetingUrl, meetingUrlOf } from "./planner/meetingLinks";
export {
  classifyPlannerNote,
  scheduleSpan,
  occurrencesInWindow,
  plannerOccurrences,
  compareOccurrences,
  occurrencesOnDay,
  occurrenceMinutes,
  plannerTitle,
  iconTitle,
  habitSchedule,
  DEFAULT_EVENT_MINUTES,
  type PlannerItemKind,
  type PlannerSource,
  type ScheduleSpan,
  type PlannerOccurrence,
  type PlannerWindow,
} from "./planner/plannerItems";
export { dayTimelineLayout, MIN_LAYOUT_MINUTES, type TimelineEntry } from "./planner/dayTimeline";
export { scheduleNote, unscheduleNote, moveOccurrence, type ScheduleRange, type MoveScope, type MoveResult } from "./planner/schedulingEdits";
export {
  checkboxTasks,
  noteTask,
  isTaskNote,
  inboxTasks,
  groupUpcoming,
  inlineDue,
  priorityRank,
  type TaskItem,
  type TaskNoteInput,
  type UpcomingGroups,
} from "./planner/taskItems";
export { createTaskSource, TASK_READ_CONCURRENCY, TASK_REFRESH_DEBOUNCE_MS, type TaskSource, type TaskSourceOptions, type TaskSourceVault } from "./planner/taskSource";
export { toggleCheckboxTask, setNoteTaskDone, type TaskEditVault } from "./planner/taskEdits";
export { buildTaskTree, subtaskProgress, createSubtask, parentTarget, type TaskTreeNode, type TaskTreeNote, type ResolveTarget } from "./planner/taskTree";
export { habitStats, streakLabel, habitGrid, isScheduledOn, DEFAULT_GRID_WEEKS, type HabitStats, type HabitGridCell } from "./planner/habitStats";
export {
  isHabitTracker,
  isHabitRow,
  habitsOf,
  habitTrackerDefinitions,
  toggleHabitDay,
  setHabitRepeat,
  addHabit,
  createHabitTracker,
  RECURRENCE_PRESETS,
  HABIT_TRACKER_SENTENCE,
  type HabitEntry,
  type HabitNoteInput,
  type HabitVault,
} from "./planner/habitTrackers";
export { parseIcs, parseIcsDateTime, parseIcsDuration, convertRrule, unescapeIcsText, type IcsEvent } from "./planner/icsCalendar";
export { icsToNotes, safeNoteName, EVENTS_FOLDER, type IcsNotePayload } from "./planner/icsNotes";
export {
  clearAllLeafEditorState,
  clearLeafEditorState,
  leafEditorStateOf,
  leafEditorStore,
  setLeafEditorState,
  useLeafEditorState,
  type LeafEditorPatch,
  type LeafEditorRecords,
  type LeafEditorState,
} from "./editors/leafEditorStore";

// Date patterns: names and previews of daily notes, backups and exports.
export { DAY_NAMES, MONTH_NAMES } from "./dates/dateNames";
export { formatDate, ordinalSuffix } from "./dates/formatDate";
export { parseDate } from "./dates/parseDate";
export { isoWeek } from "./dates/isoWeek";

// Templates: expansion of their marks, the built-in set and the template notes of a vault.
export { expandTemplate, type ExpandedTemplate, type TemplateOptions } from "./templates/expandTemplate";
export { BUILT_IN_TEMPLATES, type BuiltInTemplate } from "./templates/builtInTemplates";
export {
  createTemplate,
  duplicateTemplate,
  expandTemplateFile,
  installBuiltInTemplates,
  listTemplates,
  renameTemplate,
  trashTemplate,
  type TemplateEntry,
  type TemplateVault,
} from "./templates/templateFiles";

// Bookmarks: the tree kept in the vault's reserved folder, its store and the panel's pure parts.
export {
  BOOKMARKS_FILE,
  MAX_BOOKMARKS,
  MAX_GROUP_DEPTH,
  hasPath,
  type BookmarkItem,
  type BookmarkType,
  type CanvasBookmark,
  type FileBookmark,
  type FolderBookmark,
  type GroupBookmark,
  type HeadingBookmark,
  type NewBookmark,
  type PathBookmark,
  type SearchBookmark,
} from "./bookmarks/bookmarkItems";
export { parseBookmarksFile, serializeBookmarks, type ParsedBookmarks } from "./bookmarks/parseBookmarksFile";
export { findBookmark, type BookmarkPlace } from "./bookmarks/bookmarkTree";
export {
  bookmarksFor,
  createBookmarksStore,
  type BookmarkPosition,
  type BookmarksListener,
  type BookmarksStore,
  type BookmarksStoreOptions,
  type BookmarksVault,
} from "./bookmarks/bookmarksStore";
export { bookmarkRows, type BookmarkRow } from "./bookmarks/bookmarkRows";
export { bookmarkDropTarget, bookmarkDropZone, type BookmarkDropZone } from "./bookmarks/bookmarkDropTarget";
export { bookmarkDisplayName, bookmarkIcon, bookmarkSecondaryText, isBookmarkMissing } from "./bookmarks/bookmarkLabels";
export {
  INITIAL_UPDATE_STATE,
  UPDATE_TICK_MS,
  checkForUpdatesNow,
  createUpdateClient,
  dismissUpdate,
  dismissUpdatePrompt,
  downloadPercent,
  getUpdateClient,
  installUpdate,
  offerUpdate,
  openUpdateInstallSettings,
  patchUpdateState,
  resetUpdateState,
  runBackgroundCheck,
  setAutoUpdates,
  setUpdateClient,
  startUpdater,
  updateErrorText,
  updateStore,
  updatesAvailable,
  type InstallResult,
  type StartUpdaterOptions,
  type UpdateCheckResult,
  type UpdateClient,
  type UpdatePayload,
  type UpdatePhase,
  type UpdatePlatform,
  type UpdateProgress,
  type UpdateRelease,
  type UpdateStatus,
  type UpdateUiState,
} from "./updates/index";
// Reminders: the `remind` value, the reminders of a window, their texts, state and settings.
export {
  parseReminders,
  MAX_REMINDER_PARTS,
  reminderOccurrences,
  createReminderCache,
  remindValue,
  hasRemindKey,
  REMIND_KEYS,
  reminderBody,
  FALLBACK_REMINDER_BODY,
  REMINDERS_STATE_FILE,
  MAX_STATE_ID_LENGTH,
  STATE_KEEP_MS,
  emptyRemindersState,
  readRemindersState,
  remindersStateJson,
  pruneRemindersState,
  REMINDERS_SETTINGS_FILE,
  DEFAULT_REMINDER_CHOICES,
  readReminderSettings,
  remindersEnabled,
  type ReminderSpec,
  type ParsedReminders,
  type ReminderOccurrence,
  type ReminderCache,
  type ReminderEntry,
  type RemindersState,
  type DefaultReminder,
  type ReminderSettings,
} from "./reminders/index";
