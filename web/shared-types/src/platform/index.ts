// The web platform layer: where the page runs, the bridge to the native half,
// errors, events, vault paths and their rules, and the vault back ends.
export * from "./platformInfo";
export * from "./shellGlobal";
export * from "./ipcBridge";
export * from "./vaultError";
export * from "./syncError";
export * from "./updateError";
export * from "./emitter";
export * from "./vaultPath";
export * from "./relativePath";
export * from "./fileName";
export * from "./pathRules";
export * from "./enginePathRules";
export * from "./externalLink";
export * from "./windowControls";
export * from "./utf8";
export * from "./vaultFs";
export * from "./memoryVaultFs";
export * from "./shellVaultFs";
export * from "./appConfig";
export * from "./notificationId";
export * from "./notifier";
export * from "./mediaType";
export * from "./browserVaultStore";
export * from "./webVaultFs";
export * from "./fsAccessVaultFs";
