import { formatHotkey, isModuleEnabled, uiStore, useSettingsValue } from "@corvane/core";
import { ContextMenu, IconButton, type MenuEntry } from "@corvane/ui";
import { useCommandsVersion, useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { RIBBON_ACTIONS } from "./ribbonActions";
import { useUiState } from "../palette/useUiState";

/** The strip of command buttons on the window's left edge, with its options menu. */
export function Ribbon() {
  const ctx = useSessionContext();
  useCommandsVersion();
  const settings = useSettingsValue(ctx);
  const hiddenActions = useUiState(uiStore, (state) => state.ribbon.hiddenActions);
  const hidden = useUiState(uiStore, (state) => state.ribbon.hidden);
  const leftCollapsed = useWorkspace((state) => state.left.collapsed);
  if (hidden) return null;

  const shown = RIBBON_ACTIONS.filter(
    (action) =>
      !hiddenActions.includes(action.id) &&
      (action.module === undefined || isModuleEnabled(settings, action.module)) &&
      ctx.commands.get(action.command) !== undefined &&
      ctx.commands.isAvailable(action.command),
  );
  const options: MenuEntry[] = [
    { type: "label", label: "Ribbon actions" },
    ...RIBBON_ACTIONS.map((action) => {
      const visible = !hiddenActions.includes(action.id);
      return {
        id: `ribbon-${action.id}`,
        label: action.label,
        icon: action.icon,
        checkType: "checkbox" as const,
        checked: visible,
        keepOpen: true,
        onSelect: () => {
          const current = uiStore.getState().ribbon.hiddenActions;
          uiStore.setRibbon({ hiddenActions: current.includes(action.id) ? current.filter((id) => id !== action.id) : [...current, action.id] });
        },
      };
    }),
    { type: "separator" },
    { id: "hide-ribbon", label: "Hide ribbon", icon: "x", onSelect: () => uiStore.setRibbon({ hidden: true }) },
  ];

  return (
    <ContextMenu items={options} aria-label="Ribbon options">
      <nav className="sh-ribbon" aria-label="Ribbon">
        <div className="sh-ribbon__group">
          {leftCollapsed ? (
            <IconButton
              icon="sidebar-left"
              variant="ghost"
              aria-label="Expand left sidebar"
              shortcut="Mod+\"
              onClick={() => ctx.workspace.toggleSidebar("left", false)}
            />
          ) : null}
          {shown.map((action) => {
            const hotkey = ctx.commands.hotkeysFor(action.command)[0];
            return (
              <IconButton
                key={action.id}
                icon={action.icon}
                variant="ghost"
                aria-label={action.label}
                shortcut={hotkey ? formatHotkey(hotkey) : undefined}
                data-ribbon-action={action.id}
                onClick={() => void ctx.commands.run(action.command)}
              />
            );
          })}
        </div>
        <div className="sh-ribbon__group sh-ribbon__group--bottom" hidden={!leftCollapsed}>
          <IconButton icon="home" variant="ghost" aria-label="Switch vault" onClick={() => uiStore.setVaultManager(true)} />
          <IconButton icon="settings" variant="ghost" aria-label="Settings" shortcut="Mod+," onClick={() => uiStore.openSettings()} />
        </div>
      </nav>
    </ContextMenu>
  );
}
