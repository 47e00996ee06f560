// How the page gets at vaults on its platform: the shell's and the browser's
// hosts, the demo vault and the Android bridge.
export { DEMO_VAULT_NAME } from "./demoVaultHost";
export {
  type VaultRef,
  type OpenedVault,
  type RecentVaultRegistry,
  type VaultHost,
  type VaultHostOptions,
} from "./vaultHost";
export { createShellVaultHost } from "./shellVaultHost";
export { welcomeNoteText, createBrowserVaultHost, type BrowserVaultHostOptions } from "./browserVaultHost";
export { mulberry32, generateDemoVault, type DemoVaultOptions } from "./demoVault";
export { androidHost, isAndroidShell, onAndroidBack, moveAppToBack, type CorvaneAndroid } from "./android";
export { getVaultHost } from "./getVaultHost";
