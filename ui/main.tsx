import { render } from "preact";
import { listenForFlush } from "./model/boardStore";
import { OverlayRoot } from "./views/OverlayRoot";
import "kestro:font-faces.css";
import "./main.css";

// Before anything else: the host may ask for the last save at any moment from now on.
listenForFlush();
render(<OverlayRoot />, document.getElementById("app")!);
