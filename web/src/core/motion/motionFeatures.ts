// The animation features the panel and the board use (animations, exits, layout animations),
// loaded after the page's first script so they stay out of it.
import { domMax } from "motion/react";

export default domMax;
