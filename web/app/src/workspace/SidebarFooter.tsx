import { uiStore } from "@corvane/core";
import { Button, DropdownMenu, IconButton } from "@corvane/ui";
import { useSession } from "../session/SessionProvider";
import { openCommandPalette } from "./overlayActions";

/** The left sidebar's foot: the vault switcher, help and settings. */
export function SidebarFooter() {
  const session = useSession();
  const name = session.ref.name;
  return (
    <div className="sh-sidebar__footer">
      <Button
        variant="ghost"
        size="sm"
        icon="home"
        className="sh-vault-switch"
        aria-label={`Vault ${name}. Switch vault`}
        title={name}
        onClick={() => uiStore.setVaultManager(true)}
      >
        <span className="sh-vault-switch__name">{name}</span>
      </Button>
      <DropdownMenu
        placement="top-start"
        aria-label="Help"
        items={[
          { id: "palette", label: "Command palette", icon: "command", shortcut: "Mod+P", onSelect: () => openCommandPalette(session.ctx) },
          { id: "hotkeys", label: "Keyboard shortcuts", icon: "keyboard", onSelect: () => uiStore.openSettings("hotkeys") },
          { id: "about", label: "About Corvane", icon: "info", onSelect: () => uiStore.openSettings("about") },
        ]}
      >
        <IconButton icon="question" size="sm" variant="ghost" aria-label="Help" />
      </DropdownMenu>
      <IconButton icon="settings" size="sm" variant="ghost" aria-label="Settings" shortcut="Mod+," onClick={() => uiStore.openSettings()} />
    </div>
  );
}
