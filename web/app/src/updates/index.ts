// The updater's screens: the first-run question and the update toast in a
// root of their own, and the Updates page of the settings (loaded on demand
// from `UpdatesSection`).
export { mountUpdateUi, mountUpdater } from "./mountUpdater";
export { UpdateToastHost } from "./UpdateToastHost";
