// The process layer: starting the controller on pipes.
