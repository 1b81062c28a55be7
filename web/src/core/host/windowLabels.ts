/** The label of the main panel's window, the one the program creates at start. */
export const MAIN_WINDOW_LABEL = "main";

/** The label of the integrated board's window, which the front end creates on demand. */
export const INTEGRATED_BOARD_WEBVIEW_LABEL = "integrated-board";
