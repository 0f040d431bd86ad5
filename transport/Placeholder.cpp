// replaced by the transport library
