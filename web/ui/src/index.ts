// The UI kit: building blocks shared by every screen.
export {
  installBackStack,
  isBackStackInstalled,
  pushBackHandler,
  requestLeave,
  useBackHandler,
  type BackStackOptions,
  type RootBackAnswer,
} from "./backStack";
