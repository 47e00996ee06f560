// The UI kit: building blocks shared by every screen, and the one stylesheet
// (design tokens, fonts, kit, shell dialogs, panels) that the page loads with it.
import "./styles/corvane.css";
export {
  installBackStack,
  isBackStackInstalled,
  pushBackHandler,
  requestLeave,
  useBackHandler,
  type BackStackOptions,
  type RootBackAnswer,
} from "./backStack";
export { cx } from "./kit/cx";
export { isTabKey, isTypeAheadKey } from "./kit/keys";
export { ICON_NAMES, Icon, isIconName, type IconName, type IconProps, type IconWeight } from "./kit/icons";
export { Spinner, type SpinnerProps } from "./kit/Spinner";
export { BUTTON_ICON_SIZE, Button, type ButtonProps, type ButtonSize, type ButtonVariant } from "./kit/Button";
export { ICON_BUTTON_ICON_SIZE, IconButton, type IconButtonProps } from "./kit/IconButton";
export { Tooltip, type TooltipProps } from "./kit/Tooltip";
export { formatShortcutKeys, isApplePlatform, splitShortcut } from "./kit/formatShortcutKeys";
export { Kbd, type KbdProps } from "./kit/Kbd";
export { placeFloating, type Box, type FloatingPosition, type PlaceOptions, type Placement } from "./kit/placeFloating";
export { Floating, type AnchorRect, type DismissReason, type FloatingAnchor, type FloatingProps } from "./kit/Floating";
export { pushEscapeLayer, useEscapeLayer } from "./kit/escapeLayer";
export { initialFocusTarget, useFocusTrap, type FocusTrapOptions, type InitialFocus } from "./kit/focusTrap";
export { focusableIn, isFocusable } from "./kit/focusable";
export { useScrollLock } from "./kit/scrollLock";
export { Modal, type ModalPresentation, type ModalProps, type ModalSize } from "./kit/Modal";
export {
  isMenuItem,
  type MenuCloseReason,
  type MenuEntry,
  type MenuInitialFocus,
  type MenuItem,
  type MenuLabel,
  type MenuSeparator,
} from "./kit/menuTypes";
export { SUBMENU_DELAY_MS, TYPE_AHEAD_RESET_MS } from "./kit/MenuList";
export {
  ContextMenu,
  DropdownMenu,
  PopupMenu,
  type ContextMenuProps,
  type DropdownMenuProps,
  type PopupMenuProps,
} from "./kit/Menus";
export {
  SearchField,
  Select,
  Slider,
  TextField,
  Toggle,
  sliderPercent,
  type FieldSize,
  type SearchFieldProps,
  type SelectOption,
  type SelectProps,
  type SliderProps,
  type TextFieldProps,
  type ToggleProps,
} from "./kit/controls";
export { EmptyState, Pill, type EmptyStateProps, type PillProps, type PillTone } from "./kit/display";
export { useControllable } from "./kit/useControllable";
export { mergeRefs } from "./kit/mergeRefs";
export { normalizeRanges, splitByRanges, type TextRange } from "./kit/textRanges";
export { HighlightedText, type HighlightedTextProps } from "./kit/HighlightedText";
export { Listbox, optionIndexAt, pageRows, PointerMoves, stepIndex, windowRange, type ListboxHandle, type ListboxItem, type ListboxProps } from "./kit/Listbox";
export { Popover, type PopoverCloseReason, type PopoverProps } from "./kit/Popover";
export {
  TOAST_DURATION_MS,
  currentToasts,
  notices,
  showToast,
  subscribeToasts,
  type NoticeKind,
  type Notices,
  type ShowToast,
  type Toast,
  type ToastAction,
  type ToastOptions,
} from "./kit/toasts";
export { ToastHost, type ToastHostProps } from "./kit/ToastHost";
export { LoadingMark, Logo, LogoMark, type LoadingMarkProps, type LogoMarkProps, type LogoProps } from "./kit/brand";
