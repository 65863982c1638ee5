/* The page's stand-in for ENet's header: a page has no UDP and links no ENet
   (host/net/duel_web.cpp), but the program's entry point names the network duel's addresses
   (host/net/socket.h), which are ENet's. Only that type is here, with ENet's name and layout. */
#pragma once

#include <stdint.h>

typedef uint8_t enet_uint8;
typedef uint16_t enet_uint16;
typedef uint32_t enet_uint32;

typedef struct _ENetAddress {
    enet_uint32 host;
    enet_uint16 port;
} ENetAddress;
